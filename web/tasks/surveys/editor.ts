// The survey editor's draft: the fields as typed (lists one item a line, numbers as text), what a
// new question of each type starts with, and the record a draft saves as. A question keeps only the
// fields of its type, so a question whose type was changed sends nothing of its old type.
import { SurveyQuestionType, defaultScale, type Survey, type SurveyQuestion } from './model';

export interface QuestionDraft {
  type: SurveyQuestionType;
  category: string;
  description: string;
  required: boolean;
  options: string;
  placeholder: string;
  scale: string;
  /** Number fields give numbers once typed in (an emptied one gives ''). */
  min: string | number;
  max: string | number;
  step: string | number;
  minLabel: string;
  maxLabel: string;
}

export interface SurveyDraft {
  /** Empty for a survey not saved yet; the service gives it its id. */
  id: string;
  title: string;
  description: string;
  scale: string;
  questions: QuestionDraft[];
}

export const QUESTION_TYPE_NAMES: Readonly<Record<SurveyQuestionType, string>> = {
  [SurveyQuestionType.Scale]: 'Scale',
  [SurveyQuestionType.SingleChoice]: 'Single choice',
  [SurveyQuestionType.MultipleChoice]: 'Multiple choice',
  [SurveyQuestionType.TextArea]: 'Long text',
  [SurveyQuestionType.ShortText]: 'Short text',
  [SurveyQuestionType.Rating]: 'Rating',
  [SurveyQuestionType.NumericScale]: 'Numeric scale',
  [SurveyQuestionType.YesNo]: 'Yes or no',
  [SurveyQuestionType.Checkbox]: 'Confirmation',
};

const lines = (list: readonly string[] | undefined) => (list ?? []).join('\n');
const listOf = (text: string) =>
  text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '');
const numberText = (value: number | undefined, fallback: number) => String(value ?? fallback);
const numberOf = (value: string | number) =>
  typeof value === 'number' ? value : value.trim() === '' ? NaN : Number(value);

export function newQuestion(type: SurveyQuestionType = SurveyQuestionType.Scale): QuestionDraft {
  return {
    type,
    category: '',
    description: '',
    required: false,
    options: '',
    placeholder: '',
    scale: lines(['1', '2', '3', '4', '5']),
    min: '0',
    max: '10',
    step: '1',
    minLabel: '',
    maxLabel: '',
  };
}

export function questionDraft(question: SurveyQuestion): QuestionDraft {
  const fresh = newQuestion(question.type);
  return {
    ...fresh,
    category: question.category ?? '',
    description: question.description ?? '',
    required: question.required === true,
    options: lines(question.options),
    placeholder: question.placeholder ?? '',
    scale: question.scale ? lines(question.scale) : fresh.scale,
    min: numberText(question.min, 0),
    max: numberText(question.max, 10),
    step: numberText(question.step, 1),
    minLabel: question.labels?.min ?? '',
    maxLabel: question.labels?.max ?? '',
  };
}

export function newSurveyDraft(): SurveyDraft {
  return { id: '', title: '', description: '', scale: lines(defaultScale), questions: [newQuestion()] };
}

export function surveyDraft(survey: Survey): SurveyDraft {
  return {
    id: survey.id,
    title: survey.title ?? '',
    description: survey.description ?? '',
    scale: lines(survey.scale),
    questions: (survey.questions ?? []).map(questionDraft),
  };
}

/** The first fault of a draft, in the order the editor shows its fields, or null. */
export function draftProblem(draft: SurveyDraft): string | null {
  if (draft.title.trim() === '') return 'A survey needs a title.';
  if (draft.questions.length === 0) return 'A survey needs at least one question.';
  for (const [index, question] of draft.questions.entries()) {
    const which = `Question ${index + 1}`;
    if (question.description.trim() === '') return `${which} needs its question.`;
    switch (question.type) {
      case SurveyQuestionType.SingleChoice:
      case SurveyQuestionType.MultipleChoice:
        if (listOf(question.options).length < 2) return `${which} needs at least two options.`;
        break;
      case SurveyQuestionType.Rating:
        if (listOf(question.scale).length < 2) return `${which} needs at least two steps.`;
        break;
      case SurveyQuestionType.Scale:
        if (listOf(draft.scale).length < 2)
          return `The answer scale of ${which.toLowerCase()} needs at least two labels.`;
        break;
      case SurveyQuestionType.NumericScale: {
        const [min, max, step] = [question.min, question.max, question.step].map(numberOf);
        if (![min, max, step].every(Number.isFinite)) return `${which} needs numbers for its range and step.`;
        if (min! >= max!) return `${which} needs a lowest value below its highest.`;
        if (step! <= 0 || step! > max! - min!) return `${which} needs a step above 0 that fits its range.`;
        break;
      }
      default:
        break;
    }
  }
  return null;
}

function questionOf(draft: QuestionDraft): SurveyQuestion {
  const question: SurveyQuestion = {
    category: draft.category.trim(),
    description: draft.description.trim(),
    type: draft.type,
  };
  if (draft.required) question.required = true;
  switch (draft.type) {
    case SurveyQuestionType.SingleChoice:
    case SurveyQuestionType.MultipleChoice:
      question.options = listOf(draft.options);
      break;
    case SurveyQuestionType.TextArea:
    case SurveyQuestionType.ShortText:
      if (draft.placeholder.trim() !== '') question.placeholder = draft.placeholder.trim();
      break;
    case SurveyQuestionType.Rating:
      question.scale = listOf(draft.scale);
      break;
    case SurveyQuestionType.NumericScale:
      question.min = numberOf(draft.min);
      question.max = numberOf(draft.max);
      question.step = numberOf(draft.step);
      question.labels = { min: draft.minLabel.trim(), max: draft.maxLabel.trim() };
      break;
    default:
      break;
  }
  return question;
}

/** The record to save; a draft without an id leaves it out, so that the service gives one. */
export function surveyOfDraft(draft: SurveyDraft): Omit<Survey, 'id'> & { id?: string } {
  const survey: Omit<Survey, 'id'> & { id?: string } = {
    title: draft.title.trim(),
    description: draft.description.trim(),
    scale: listOf(draft.scale),
    questions: draft.questions.map(questionOf),
  };
  if (draft.id !== '') survey.id = draft.id;
  return survey;
}
