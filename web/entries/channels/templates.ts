// The channel library: ready-made channels by theme. Every document is built the same way: per
// section a bold heading paragraph, then a list of plain paragraphs ("..." marks a placeholder).
import type { JSONContent } from '@tiptap/core';

export interface LabelTemplate {
  name: string;
  description: string;
  period: number;
  template: JSONContent;
  templateTitle: string;
  emoji: string;
}

export interface LabelTemplateTheme {
  title: string;
  templates: LabelTemplate[];
}

type Section = { heading: string; items: string[]; ordered?: boolean };

const paragraph = (text: string, bold = false): JSONContent => ({
  type: 'paragraph',
  content: [{ type: 'text', text, ...(bold ? { marks: [{ type: 'bold' }] } : {}) }],
});

function documentOf(sections: Section[]): JSONContent {
  return {
    type: 'doc',
    content: sections.flatMap(({ heading, items, ordered }) => [
      paragraph(heading, true),
      {
        type: ordered ? 'orderedList' : 'bulletList',
        ...(ordered ? { attrs: { start: 1 } } : {}),
        content: items.map((item) => ({ type: 'listItem', content: [paragraph(item)] })),
      },
    ]),
  };
}

function template(
  name: string,
  description: string,
  period: number,
  templateTitle: string,
  emoji: string,
  sections: Section[],
): LabelTemplate {
  return { name, description, period, template: documentOf(sections), templateTitle, emoji };
}

/** One bulleted section, the build of every template but "OKRs" and "Daily Update". */
const single = (heading: string, ...items: string[]): Section[] => [{ heading, items }];

export const labelTemplates: LabelTemplateTheme[] = [
  {
    title: 'Strategic Alignment',
    templates: [
      template('OKRs', 'Track quarterly objectives and key results', 90, 'Q{Q} {YYYY} OKRs Update', '📈', [
        { heading: 'Objectives', items: ['...'], ordered: true },
        { heading: 'Key Results', items: ['Current Progress: ', 'Blockers: ', 'Next Steps: '] },
      ]),
      template(
        'Strategy Updates',
        'Share company direction and priorities',
        30,
        'Strategy Update - {MMM} {YYYY}',
        '📝',
        single('Strategic Focus Areas', 'Current Direction: ', 'Key Changes: ', 'Impact on Teams: '),
      ),
      template(
        'Milestones',
        'Celebrate key achievements and progress',
        14,
        'Milestone: {title}',
        '🏆',
        single('Achievement Highlights', 'What was accomplished: ', 'Impact: ', 'Key contributors: '),
      ),
    ],
  },
  {
    title: 'Team Collaboration',
    templates: [
      template('Daily Update', 'Share progress and remove blockers', 1, 'Daily Standup {DD} {MMM}', '🌤️', [
        { heading: 'Yesterday', items: ['...'] },
        { heading: 'Today', items: ['...'] },
        { heading: 'Blockers', items: ['...'] },
      ]),
      template(
        'Team Wins',
        'Celebrate team achievements',
        7,
        'Team Win: {title}',
        '🎉',
        single('🏆 Achievement', 'What happened: ', 'Team members involved: ', 'Impact: '),
      ),
      template(
        'Learnings',
        'Share insights and lessons learned',
        7,
        'Learning: {title}',
        '📚',
        single('Learning Summary', 'Context: ', 'What we learned: ', "How we'll apply this: "),
      ),
    ],
  },
  {
    title: 'Growth & Innovation',
    templates: [
      template(
        'Product Updates',
        'Share new features and improvements',
        7,
        'Product Update - {MMM} {DD}',
        '🚀',
        single('Release Details', 'New Features: ', 'Improvements: ', 'Customer Impact: ', 'Rollout Plan: '),
      ),
      template(
        'Customer Feedback',
        'Insights from user interactions',
        7,
        'Customer Feedback Summary - W{WW}',
        '💬',
        single('Customer Insights', 'Customer Segment: ', 'Key Feedback: ', 'Action Items: '),
      ),
      template(
        'Ideas & Experiments',
        'Share new initiatives and tests',
        14,
        'Experiment: {title}',
        '💡',
        single('Experiment Overview', 'Hypothesis: ', 'Test Method: ', 'Success Metrics: ', 'Timeline: '),
      ),
    ],
  },
  {
    title: 'Company Culture',
    templates: [
      template(
        'New Hires',
        'Welcome and introduce new team members',
        0,
        'Welcome {title}',
        '👋',
        single('Welcome New Team Member!', 'Name & Role: ', 'Team: ', 'Background: ', 'Fun Fact: '),
      ),
      template(
        'Culture Stories',
        'Share moments that define our culture',
        30,
        'Culture Story: {title}',
        '📖',
        single('Cultural Moment', 'What happened: ', 'Why it matters: ', 'How it reflects our values: '),
      ),
      template(
        'Reflections',
        'Personal growth and observations',
        30,
        'Monthly Reflection - {MMM} {YYYY}',
        '🧘',
        single(
          'Monthly Reflection',
          'Key Achievements: ',
          'Challenges Faced: ',
          'Growth Areas: ',
          'Next Month Focus: ',
        ),
      ),
    ],
  },
  {
    title: 'Analytics & Data',
    templates: [
      template(
        'KPI Updates',
        'Track key performance indicators',
        7,
        'KPI Update - W{WW} {YYYY}',
        '📊',
        single('Key Metrics', 'Current Numbers: ', 'Trends: ', 'Areas of Concern: ', 'Action Items: '),
      ),
      template(
        'Data Insights',
        'Share data analysis and findings',
        14,
        'Data Insight: {title}',
        '📈',
        single('Data Analysis', 'Key Finding: ', 'Supporting Data: ', 'Business Impact: ', 'Recommendations: '),
      ),
      template(
        'Performance Review',
        'Regular performance analysis',
        30,
        'Performance Review {MMM} {YYYY}',
        '📉',
        single('Performance Overview', 'Top Metrics: ', 'Growth Areas: ', 'Challenges: ', 'Next Month Targets: '),
      ),
    ],
  },
  {
    title: 'Finance & Resources',
    templates: [
      template(
        'Budget Updates',
        'Track budget and spending',
        30,
        'Budget Update {MMM} {YYYY}',
        '💰',
        single('Budget Status', 'Current Spend: ', 'Forecasted Needs: ', 'Budget Variance: ', 'Key Investments: '),
      ),
      template(
        'Resource Planning',
        'Team and resource allocation',
        14,
        'Resource Plan W{WW}',
        '📅',
        single('Resource Overview', 'Current Allocation: ', 'Upcoming Needs: ', 'Capacity Issues: ', 'Action Items: '),
      ),
      template(
        'Investment Requests',
        'New resource or tool requests',
        0,
        'Investment Request: {title}',
        '💼',
        single('Investment Request', 'Request Details: ', 'Business Case: ', 'Expected ROI: ', 'Timeline: '),
      ),
    ],
  },
  {
    title: 'Sales & Marketing',
    templates: [
      template(
        'Sales Pipeline',
        'Track sales opportunities and progress',
        7,
        'Sales Pipeline W{WW}',
        '📈',
        single('Pipeline Overview', 'Key Opportunities: ', 'Wins/Losses: ', 'Pipeline Value: ', 'Next Steps: '),
      ),
      template(
        'Marketing Campaigns',
        'Campaign updates and results',
        14,
        'Campaign Update: {title}',
        '📢',
        single('Campaign Status', 'Campaign Name: ', 'Performance Metrics: ', 'Key Learnings: ', 'Next Actions: '),
      ),
      template(
        'Market Research',
        'Market insights and competitor analysis',
        30,
        'Market Research {MMM} {YYYY}',
        '🔍',
        single('Market Analysis', 'Key Findings: ', 'Competitor Updates: ', 'Market Trends: ', 'Opportunities: '),
      ),
    ],
  },
  {
    title: 'Engineering & Tech',
    templates: [
      template(
        'Tech Debt',
        'Track and manage technical debt',
        14,
        'Tech Debt Review W{WW}',
        '⚙️',
        single('Tech Debt Review', 'Current Issues: ', 'Impact Level: ', 'Proposed Solutions: ', 'Timeline: '),
      ),
      template(
        'Architecture Updates',
        'System architecture changes',
        30,
        'Architecture Update: {title}',
        '🏗️',
        single('Architecture Changes', 'Proposed Changes: ', 'Impact Analysis: ', 'Migration Plan: ', 'Risks: '),
      ),
      template(
        'System Health',
        'Infrastructure and performance metrics',
        7,
        'System Health W{WW}',
        '🖥️',
        single('System Status', 'Key Metrics: ', 'Incidents: ', 'Performance Issues: ', 'Action Items: '),
      ),
    ],
  },
  {
    title: 'Knowledge Sharing',
    templates: [
      template(
        'Best Practices',
        'Document and share best practices',
        0,
        'Best Practice: {title}',
        '📘',
        single('Best Practice Guide', 'Topic: ', 'Current Practice: ', 'Benefits: ', 'Implementation Steps: '),
      ),
      template(
        'Training Materials',
        'Share training and documentation',
        0,
        'Training: {title}',
        '📚',
        single('Training Document', 'Topic: ', 'Target Audience: ', 'Key Points: ', 'Resources: '),
      ),
      template(
        'Process Documentation',
        'Document key processes and procedures',
        90,
        'Process Doc: {title}',
        '📝',
        single('Process Guide', 'Process Name: ', 'Steps: ', 'Key Stakeholders: ', 'Review Date: '),
      ),
    ],
  },
];

/** The first template of the library with exactly this name. */
export function getLabelTemplate(name: string): LabelTemplate | undefined {
  for (const theme of labelTemplates) {
    const found = theme.templates.find((candidate) => candidate.name === name);
    if (found) return found;
  }
  return undefined;
}
