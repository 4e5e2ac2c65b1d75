// Surveys: the record, its question types, the three templates every organization sees, and how the
// organization's own surveys join them.

import { SurveyQuestionType, type Survey, type SurveyQuestion } from '../../core/model/records';

// The record and its question types are read with the service's replies; they are named here too.
export { SurveyQuestionType, type Survey, type SurveyQuestion };

export const defaultScale = ['Strongly Disagree', 'Disagree', 'Neutral', 'Agree', 'Strongly Agree'];
const FREQUENCY_SCALE = ['Never', 'Rarely', 'Sometimes', 'Often', 'Always'];
const ONE_TO_FIVE = ['1', '2', '3', '4', '5'];

const scaleQuestion = (category: string, description: string): SurveyQuestion => ({
  category,
  description,
  type: SurveyQuestionType.Scale,
});

const employeeEngagement: Survey = {
  id: 'employeeEngagement',
  title: 'Employee Engagement Survey',
  description: 'Help us understand how engaged you feel at work. All responses are anonymous.',
  scale: defaultScale,
  questions: [
    scaleQuestion('Role Clarity', 'I know what is expected of me at work.'),
    scaleQuestion('Resources', 'I have the materials and equipment I need to do my work right.'),
    scaleQuestion('Opportunity', 'At work, I have the opportunity to do what I do best every day.'),
    scaleQuestion('Recognition', 'In the last seven days, I have received recognition for doing good work.'),
    scaleQuestion('Development', 'In the last year, I have had opportunities to learn and grow.'),
  ],
};

const startupLifeQuiz: Survey = {
  id: 'startupLifeQuiz',
  title: 'The Ultimate Startup Life Quiz',
  description:
    "A slightly humorous but painfully accurate survey about startup life. Are you living the dream? Let's find out!",
  scale: FREQUENCY_SCALE,
  questions: [
    scaleQuestion('Work-Life Balance', 'How often do you mistake your coffee machine for your best friend?'),
    {
      category: 'Startup Vocabulary',
      description: 'Which startup buzzwords make you cringe the most?',
      type: SurveyQuestionType.MultipleChoice,
      required: true,
      options: [
        'Disruptive Innovation',
        'Growth Hacking',
        'Move Fast and Break Things',
        'Unicorn Potential',
        'Pivot to Profitability',
        'AI-Powered Everything',
      ],
    },
    {
      category: 'Funding Reality',
      description: "What's your preferred method of securing startup funding?",
      type: SurveyQuestionType.SingleChoice,
      required: true,
      options: [
        'Traditional VC funding',
        'Selling a kidney',
        'Winning the lottery',
        'Bootstrapping until ramen profitability',
        "Rich cousin's trust fund",
      ],
    },
    {
      category: 'Work Hours',
      description: 'What percentage of your week feels like a perpetual hackathon?',
      type: SurveyQuestionType.NumericScale,
      required: true,
      min: 0,
      max: 100,
      step: 10,
      labels: { min: 'Normal 9-5 Life', max: 'Time is a Social Construct' },
    },
    {
      category: 'Startup Culture',
      description: 'Rate your ping pong skills since joining a startup',
      type: SurveyQuestionType.Rating,
      required: true,
      scale: ONE_TO_FIVE,
    },
    {
      category: 'Founder Mindset',
      description: 'Have you ever practiced your pitch in the shower?',
      type: SurveyQuestionType.YesNo,
      required: true,
    },
    {
      category: 'Work Environment',
      description: "What's your most memorable 'startup moment'?",
      type: SurveyQuestionType.TextArea,
      required: true,
      placeholder: 'That time when the office dog ate our investor pitch deck...',
    },
    {
      category: 'Startup Fashion',
      description: 'How many startup branded hoodies do you own?',
      type: SurveyQuestionType.NumericScale,
      required: true,
      min: 0,
      max: 20,
      step: 1,
      labels: { min: 'Business Casual Only', max: 'Walking Billboard' },
    },
    {
      category: 'Reality Check',
      description: "I understand that having a foosball table doesn't guarantee startup success",
      type: SurveyQuestionType.Checkbox,
      required: true,
    },
  ],
};

const exampleSurvey: Survey = {
  id: 'exampleSurvey',
  title: 'Example Survey - All Question Types',
  description: 'This survey demonstrates all available question types. All questions are required.',
  scale: FREQUENCY_SCALE,
  questions: [
    scaleQuestion('Scale Question Example', 'How often do you exercise?'),
    {
      category: 'Single Choice Example',
      description: "What's your preferred way of learning?",
      type: SurveyQuestionType.SingleChoice,
      required: true,
      options: ['Reading documentation', 'Video tutorials', 'Interactive exercises', 'One-on-one mentoring'],
    },
    {
      category: 'Multiple Choice Example',
      description: 'Which programming languages do you use regularly? (Select all that apply)',
      type: SurveyQuestionType.MultipleChoice,
      required: true,
      options: ['JavaScript', 'Python', 'Java', 'C++', 'Go', 'Rust'],
    },
    {
      category: 'Text Area Example',
      description: 'Please describe your ideal work environment.',
      type: SurveyQuestionType.TextArea,
      required: true,
      placeholder: 'Enter your detailed response here...',
    },
    {
      category: 'Short Text Example',
      description: "What's your current job title?",
      type: SurveyQuestionType.ShortText,
      required: true,
      placeholder: 'e.g., Senior Software Engineer',
    },
    {
      category: 'Yes/No Example',
      description: 'Are you currently looking for new job opportunities?',
      type: SurveyQuestionType.YesNo,
      required: true,
    },
    {
      category: 'Checkbox Example',
      description: 'I agree to the terms and conditions',
      type: SurveyQuestionType.Checkbox,
      required: true,
    },
    {
      category: 'Rating Example',
      description: 'How would you rate your current work-life balance?',
      type: SurveyQuestionType.Rating,
      required: true,
      scale: ONE_TO_FIVE,
    },
    {
      category: 'Numeric Scale Example',
      description: 'On a scale of 1-10, how likely are you to recommend our company to others?',
      type: SurveyQuestionType.NumericScale,
      required: true,
      min: 1,
      max: 10,
      step: 1,
      labels: { min: 'Not likely at all', max: 'Extremely likely' },
    },
    {
      category: 'Precise Numeric Scale',
      description: 'What percentage of your time do you spend coding?',
      type: SurveyQuestionType.NumericScale,
      required: true,
      min: 0,
      max: 100,
      step: 5,
      labels: { min: '0%', max: '100%' },
    },
  ],
};

/** The built-in surveys, in the order they are listed. */
export const SURVEY_TEMPLATES: readonly Survey[] = [employeeEngagement, startupLifeQuiz, exampleSurvey];

export const templateById = (id: string): Survey | undefined => SURVEY_TEMPLATES.find((survey) => survey.id === id);

/**
 * The templates first, each replaced in its place by a fetched survey of the same id; then the other
 * fetched surveys in the order they came.
 */
export function mergeSurveys(fetched: readonly Survey[]): Survey[] {
  const byId = new Map<string, Survey>();
  for (const survey of [...SURVEY_TEMPLATES, ...fetched]) byId.set(survey.id, survey);
  return [...byId.values()];
}
